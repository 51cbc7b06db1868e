# The page in real browsers: for each browser found, one test per program and
# one for the page as a whole, each in its own headless browser against the
# built site. Chromium is driven by playwright-core, Firefox by puppeteer-core.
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
      ENVIRONMENT "PLAYGROUND_BROWSER=${browser};PLAYGROUND_GROUP=${group};${setting}=${EXERCISES_${setting}};SITE_DIR=${SITE_DIR};SCREENSHOT_DIR=${PROJECT_BINARY_DIR}/screenshots")
  endforeach()
endforeach()

# The service worker that the site's build writes, without a browser.
add_test(NAME web.service-worker
         COMMAND ${NODE_EXECUTABLE} --test-reporter=tap ${CMAKE_CURRENT_LIST_DIR}/service-worker.test.mjs)
set_tests_properties(web.service-worker PROPERTIES LABELS web)
