# The device the Wine tests update is kup-sim, which runs on Linux only: a native kup-sim is
# built beside the cross build, in host/, with the machine's compiler. Included before the
# Wine suites, which find it as kup_host_sim (target) and ${kup_host_sim} (file).
include(ExternalProject)
set(kup_host_dir ${CMAKE_BINARY_DIR}/host)
set(kup_host_sim ${kup_host_dir}/tools/kup-sim/kup-sim)
ExternalProject_Add(kup_host_sim
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${kup_host_dir}
  CMAKE_ARGS -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKUP_BUILD_TESTS=OFF -DKUP_BUILD_GUI=OFF
  # Two jobs: it builds beside the cross build's own.
  BUILD_COMMAND ${CMAKE_COMMAND} --build ${kup_host_dir} --target kup-sim --parallel 2
  BUILD_ALWAYS ON  # its own build decides what changed
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS ${kup_host_sim})
