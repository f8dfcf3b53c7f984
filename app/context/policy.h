// The content security policy of the app's pages: the base policy, and the form served with HTML
// documents, which adds the hashes of the embedded scripts to "script-src". Pure functions; safe
// from any thread.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace zanvel::context {

// Eight directives joined by "; ". No directive names a remote host; "connect-src" is the pages'
// own origin only, because the shell's invoke channel is a script message handler, not a URL.
std::string base_policy();

// `policy` with `sources` appended, in order, to the sources of its "script-src" directive.
std::string with_script_sources(std::string_view policy, std::span<const std::string_view> sources);

}  // namespace zanvel::context
