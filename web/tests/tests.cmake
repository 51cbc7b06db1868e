# The page in real browsers: for each browser found, one test per program and
# one for the page as a whole, each in its own headless browser against the
# built site, both driven by puppeteer-core.
find_program(EXERCISES_CHROMIUM NAMES chromium chromium-browser NO_CMAKE_FIND_ROOT_PATH
             DOC "The Chromium that the browser tests drive")
find_program(EXERCISES_FIREFOX NAMES firefox-esr firefox NO_CMAKE_FIND_ROOT_PATH
             DOC "The Firefox that the browser tests drive")
foreach(browser IN ITEMS chromium firefox)
  string(TOUPPER ${browser} setting)
  if(NOT EXERCISES_${setting})
    message(WARNING "No ${browser} found: the page is not tested in it (set EXERCISES_${setting})")
    continue()
  endif()
  foreach(group IN LISTS EXERCISES_PROGRAMS ITEMS page offline)
    add_test(NAME web.${browser}.${group}
             COMMAND ${NODE_EXECUTABLE} --test-reporter=tap ${CMAKE_CURRENT_LIST_DIR}/playground.test.mjs)
    set_tests_properties(web.${browser}.${group} PROPERTIES
      LABELS "browser;${browser}"
      # A browser keeps a core or two busy; more at once only thrash.
      PROCESSORS 2
      TIMEOUT 600
      ENVIRONMENT "PLAYGROUND_BROWSER=${browser};PLAYGROUND_GROUP=${group};${setting}=${EXERCISES_${setting}};SITE_DIR=${SITE_DIR};ENGINE_DIR=${ENGINE_DIR};SCREENSHOT_DIR=${PROJECT_BINARY_DIR}/screenshots")
  endforeach()

  # Editing a program in the page: its own test file, one browser each.
  add_test(NAME web.${browser}.edit
           COMMAND ${NODE_EXECUTABLE} --test-reporter=tap ${CMAKE_CURRENT_LIST_DIR}/editor.test.mjs)
  set_tests_properties(web.${browser}.edit PROPERTIES
    LABELS "browser;${browser}"
    PROCESSORS 2
    TIMEOUT 900
    ENVIRONMENT "PLAYGROUND_BROWSER=${browser};${setting}=${EXERCISES_${setting}};SITE_DIR=${SITE_DIR};ENGINE_DIR=${ENGINE_DIR};RUNTIME_DIR=${RUNTIME_DIR};CHECK_WASM=${CHECK_WASM};SCREENSHOT_DIR=${PROJECT_BINARY_DIR}/screenshots")
endforeach()

# The service worker that the site's build writes, without a browser.
add_test(NAME web.service-worker
         COMMAND ${NODE_EXECUTABLE} --test-reporter=tap ${CMAKE_CURRENT_LIST_DIR}/service-worker.test.mjs)
set_tests_properties(web.service-worker PROPERTIES LABELS web)

# The page's modules that need no page (a run, the screens of its steps, the
# link to a moment, a step in words), the server, and ./run web without its
# tools.
add_test(NAME web.modules
         COMMAND ${NODE_EXECUTABLE} --test-reporter=tap ${CMAKE_CURRENT_LIST_DIR}/modules.test.mjs)
set_tests_properties(web.modules PROPERTIES LABELS web ENVIRONMENT "ENGINE_DIR=${ENGINE_DIR}")
add_test(NAME web.server
         COMMAND ${NODE_EXECUTABLE} --test-reporter=tap ${CMAKE_CURRENT_LIST_DIR}/server.test.mjs)
set_tests_properties(web.server PROPERTIES LABELS web)
add_test(NAME web.run_without_tools COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/run_web_test.sh ${PROJECT_SOURCE_DIR})
set_tests_properties(web.run_without_tools PROPERTIES LABELS web)

# The editor's links and kept edits, under Node.
add_test(NAME web.editor-share
         COMMAND ${NODE_EXECUTABLE} --test-reporter=tap ${CMAKE_CURRENT_LIST_DIR}/../editor/tests/share.test.mjs)
set_tests_properties(web.editor-share PROPERTIES LABELS web)
