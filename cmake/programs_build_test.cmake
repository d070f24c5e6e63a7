# Configures and builds the two programs in a fresh folder as the demo and the
# Debian package do, with every test tool out of reach: a test-only
# dependency that creeps into the programs' build fails here.
#   cmake -DSOURCE=... -DBUILD=... -DCOMPILER=... [-DLAUNCHER=ccache] -P programs_build_test.cmake
file(REMOVE_RECURSE ${BUILD})
set(options -DVANTREL_TESTS=OFF -DVANTREL_BENCHMARKS=OFF
            -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON
            -DCMAKE_CXX_COMPILER=${COMPILER}
            # Unoptimized: this build is about what it needs, and compiles in half the time.
            -DCMAKE_BUILD_TYPE=None)
if(LAUNCHER)
  list(APPEND options -DCMAKE_C_COMPILER_LAUNCHER=${LAUNCHER} -DCMAKE_CXX_COMPILER_LAUNCHER=${LAUNCHER})
endif()

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${ARGN}\nfailed (${status}):\n${out}")
  endif()
endfunction()

cmake_host_system_information(RESULT cores QUERY NUMBER_OF_LOGICAL_CORES)
run(${CMAKE_COMMAND} -S ${SOURCE} -B ${BUILD} ${options})
run(${CMAKE_COMMAND} --build ${BUILD} -j${cores} --target vantrel vantrel-service)
run(${BUILD}/bin/vantrel --version)
run(${BUILD}/bin/vantrel-service --version)
file(REMOVE_RECURSE ${BUILD})
