# Every registered self-test also runs as a CTest test: a fresh scratch HOME and ZANVEL_HOME, the
# model API-key variables unset, and a time limit of its own (scripts/run-selftest.sh).
#
# Adding a self-test: the module exposes its entry (a function taking a SelftestContext) in a
# header of its own and includes only core/selftest/context.h, never the table. The program's one
# table, app/selftest/registry.cpp, includes that header and maps the name to the entry in one line;
# this file adds the same name in one line: zanvel_add_selftest(NAME TIMEOUT_SECONDS), followed by
# SKIP_REGULAR_EXPRESSION "text" for a test that reports a skip with that text and ARGS for the
# test's arguments.
# app/entry/run_modes_test.cpp checks that both lists hold the same names.

function(zanvel_add_selftest name timeout)
  cmake_parse_arguments(ARG "" "SKIP_REGULAR_EXPRESSION" "ARGS" ${ARGN})
  add_test(NAME selftest.${name}
    COMMAND ${CMAKE_SOURCE_DIR}/scripts/run-selftest.sh $<TARGET_FILE:zanvel> ${name} ${ARG_ARGS})
  set_tests_properties(selftest.${name} PROPERTIES TIMEOUT ${timeout} LABELS selftest)
  if(ARG_SKIP_REGULAR_EXPRESSION)
    set_tests_properties(selftest.${name} PROPERTIES SKIP_REGULAR_EXPRESSION "${ARG_SKIP_REGULAR_EXPRESSION}")
  endif()
  set_property(GLOBAL APPEND PROPERTY ZANVEL_SELFTEST_NAMES ${name})
endfunction()

# One line per registered self-test, sorted by name.
zanvel_add_selftest(agent-bridge 60)
zanvel_add_selftest(agents-app-install 120 ARGS --no-thread)
zanvel_add_selftest(audio 60)
zanvel_add_selftest(calendar 30)
zanvel_add_selftest(calendar-accounts 30)
zanvel_add_selftest(calendar-book 30)
zanvel_add_selftest(capture 60)
zanvel_add_selftest(capture-live 90)
zanvel_add_selftest(chat 120)
zanvel_add_selftest(chat-shot 90)
zanvel_add_selftest(cloud-coding 60)
zanvel_add_selftest(cloud-context 60)
zanvel_add_selftest(cloud-handoff 60 ARGS -extensionsRepo ${CMAKE_SOURCE_DIR}/testing -extensionsDir ${CMAKE_BINARY_DIR}/testing/extensions)
zanvel_add_selftest(dashboard 60)
zanvel_add_selftest(dashboard-shot 120 ARGS all ${CMAKE_BINARY_DIR}/shots/dashboard/dark)
zanvel_add_selftest(dictation 300 SKIP_REGULAR_EXPRESSION "dictation failed: missing " ARGS ${ZANVEL_SPEECH_MODEL_CACHE})
zanvel_add_selftest(doctor 60)
zanvel_add_selftest(draw-aloud 30)
zanvel_add_selftest(end-mid-turn 30)
zanvel_add_selftest(extension-call 60 ARGS -extensionsRepo ${CMAKE_SOURCE_DIR}/testing -extensionsDir ${CMAKE_BINARY_DIR}/testing/extensions)
zanvel_add_selftest(files 60)
zanvel_add_selftest(github 30)
zanvel_add_selftest(google-calendar 30)
zanvel_add_selftest(google-calendar-live 60 SKIP_REGULAR_EXPRESSION "google-calendar-live: skipped: ")
zanvel_add_selftest(guide 30)
zanvel_add_selftest(idle 30)
zanvel_add_selftest(issue 30)
zanvel_add_selftest(keyboard 30)
zanvel_add_selftest(lasso 90)
zanvel_add_selftest(lasso-live 30)
zanvel_add_selftest(lessons 150 ARGS ${CMAKE_BINARY_DIR}/shots/lessons)
zanvel_add_selftest(live 60)
zanvel_add_selftest(local-models 60 ARGS -extensionsRepo ${CMAKE_SOURCE_DIR}/testing -extensionsDir ${CMAKE_BINARY_DIR}/testing/extensions)
zanvel_add_selftest(local-routing 60)
zanvel_add_selftest(mcp 60)
zanvel_add_selftest(meeting 60)
zanvel_add_selftest(meeting-tap 300 ARGS ${ZANVEL_SPEECH_MODEL_CACHE})
zanvel_add_selftest(memory 60)
zanvel_add_selftest(memory-dream 60)
zanvel_add_selftest(memory-read 30)
zanvel_add_selftest(memory-write 30)
zanvel_add_selftest(noise 30)
zanvel_add_selftest(onboarding 30)
zanvel_add_selftest(onboarding-shots 240 ARGS ${CMAKE_BINARY_DIR}/shots/onboarding)
zanvel_add_selftest(open-talk 30)
zanvel_add_selftest(overlay 90)
zanvel_add_selftest(permissions 30)
zanvel_add_selftest(plugins 120 ARGS -pluginFixturesDir ${CMAKE_BINARY_DIR}/app/examples)
zanvel_add_selftest(plugins-store 30)
zanvel_add_selftest(provider 120)
zanvel_add_selftest(push-to-talk 30)
zanvel_add_selftest(refusal 30)
zanvel_add_selftest(reminders 30)
zanvel_add_selftest(screen 60)
zanvel_add_selftest(sealed 60)
zanvel_add_selftest(secrets 30)
zanvel_add_selftest(skills 30)
zanvel_add_selftest(soak 30)
zanvel_add_selftest(startup 30)
zanvel_add_selftest(subagents 60)
zanvel_add_selftest(subagents-live 60)
zanvel_add_selftest(subagents-zoo 60)
zanvel_add_selftest(talk-gestures 30)
zanvel_add_selftest(talk-over 30)
zanvel_add_selftest(updater 60)
zanvel_add_selftest(vek-subscriptions 60)
zanvel_add_selftest(voice 30)
zanvel_add_selftest(voice-preview 30)
zanvel_add_selftest(wake 300 SKIP_REGULAR_EXPRESSION "wake skipped: missing " ARGS ${ZANVEL_SPEECH_MODEL_CACHE})
zanvel_add_selftest(web-search 30)
zanvel_add_selftest(writer 120 ARGS --shot-dir ${CMAKE_BINARY_DIR}/shots/writer)
zanvel_add_selftest(zanvel-onboarding 60)

# "audio" again on the default devices of a private sound server whose null sink loops back.
add_test(NAME selftest.audio.devices
  COMMAND ${CMAKE_SOURCE_DIR}/scripts/with-audio.sh ${CMAKE_SOURCE_DIR}/scripts/run-selftest.sh
          $<TARGET_FILE:zanvel> audio --input default --output default)
set_tests_properties(selftest.audio.devices PROPERTIES TIMEOUT 90 LABELS selftest)

# "meeting-tap" live on a private sound server: the sentence played on its null sink and captured
# back from the speaker's loopback, and from the default microphone (the sink's monitor there).
add_test(NAME selftest.meeting-tap.loopback
  COMMAND ${CMAKE_SOURCE_DIR}/scripts/with-audio.sh ${CMAKE_SOURCE_DIR}/scripts/run-selftest.sh
          $<TARGET_FILE:zanvel> meeting-tap --loopback ${ZANVEL_SPEECH_MODEL_CACHE})
add_test(NAME selftest.meeting-tap.devices
  COMMAND ${CMAKE_SOURCE_DIR}/scripts/with-audio.sh ${CMAKE_SOURCE_DIR}/scripts/run-selftest.sh
          $<TARGET_FILE:zanvel> meeting-tap --input default --output default ${ZANVEL_SPEECH_MODEL_CACHE})
set_tests_properties(selftest.meeting-tap.loopback selftest.meeting-tap.devices PROPERTIES TIMEOUT 300 LABELS selftest)

# "dashboard-shot" again on every page in the light look.
add_test(NAME selftest.dashboard-shot.light
  COMMAND ${CMAKE_SOURCE_DIR}/scripts/run-selftest.sh $<TARGET_FILE:zanvel> dashboard-shot all
          ${CMAKE_BINARY_DIR}/shots/dashboard/light --appearance light)
set_tests_properties(selftest.dashboard-shot.light PROPERTIES TIMEOUT 120 LABELS selftest)

# The self-tests that capture the screen claim a test display, as the window tests do.
zanvel_claim_test_display(selftest.capture-live selftest.doctor selftest.screen selftest.overlay
  selftest.writer selftest.lasso selftest.chat-shot selftest.onboarding-shots)
zanvel_claim_test_display(selftest.lessons)
zanvel_claim_test_display(selftest.dashboard-shot selftest.dashboard-shot.light)
set_tests_properties(selftest.chat-shot PROPERTIES
                     ENVIRONMENT ZANVEL_SELFTEST_SEED=${CMAKE_CURRENT_LIST_DIR}/selftest/testdata/chat-shot-home)

get_property(ZANVEL_SELFTEST_NAMES GLOBAL PROPERTY ZANVEL_SELFTEST_NAMES)
