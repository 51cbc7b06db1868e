# The page in a real browser: one test per program, and one for the page as
# a whole, each in its own headless Chromium against the built site.
find_program(EXERCISES_CHROMIUM NAMES chromium chromium-browser NO_CMAKE_FIND_ROOT_PATH
             DOC "The Chromium that the browser tests drive")
if(NOT EXERCISES_CHROMIUM)
  message(WARNING "No chromium found: the browser tests of the page are left out (set EXERCISES_CHROMIUM)")
  return()
endif()
foreach(group IN LISTS EXERCISES_PROGRAMS ITEMS page)
  add_test(NAME web.browser.${group}
           COMMAND ${NODE_EXECUTABLE} --test-reporter=spec ${CMAKE_CURRENT_LIST_DIR}/playground.test.mjs)
  set_tests_properties(web.browser.${group} PROPERTIES
    LABELS browser
    TIMEOUT 300
    ENVIRONMENT "PLAYGROUND_GROUP=${group};CHROMIUM=${EXERCISES_CHROMIUM};SITE_DIR=${SITE_DIR};SCREENSHOT_DIR=${PROJECT_BINARY_DIR}/screenshots")
endforeach()
