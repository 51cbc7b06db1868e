# Builds the site into SITE_DIR (site.mjs) from the programs in PROGRAMS_DIR
# and the toolchain's part in TOOLCHAIN_DIR:
# cmake -DWEB_DIR=... -DPROGRAMS_DIR=... -DTOOLCHAIN_DIR=... -DSITE_DIR=... -P site.cmake
if(NOT EXISTS ${WEB_DIR}/package.json)
  message(STATUS "site: no ${WEB_DIR}/package.json, so no page to build")
  return()
endif()
find_program(NPM npm REQUIRED)
if(NOT EXISTS ${WEB_DIR}/node_modules OR ${WEB_DIR}/package-lock.json IS_NEWER_THAN ${WEB_DIR}/node_modules)
  execute_process(COMMAND ${NPM} ci --no-audit --no-fund WORKING_DIRECTORY ${WEB_DIR}
                  COMMAND_ERROR_IS_FATAL ANY)
endif()
set(ENV{PROGRAMS_DIR} ${PROGRAMS_DIR})
set(ENV{TOOLCHAIN_DIR} ${TOOLCHAIN_DIR})
set(ENV{SITE_DIR} ${SITE_DIR})
execute_process(COMMAND ${NPM} run build WORKING_DIRECTORY ${WEB_DIR}
                COMMAND_ERROR_IS_FATAL ANY)
