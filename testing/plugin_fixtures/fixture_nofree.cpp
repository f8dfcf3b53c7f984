// A library without zanvel_plugin_free, which the loader refuses.
#include "fixture_support.h"

FIXTURE_EXPORT char* zanvel_plugin(const char*) { return fixture::reply(fixture::Json::object()); }
