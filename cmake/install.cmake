# What `cmake --install` puts under the prefix: the shared library (libqxnetsdk.so.<version>, its
# soname link libqxnetsdk.so.<major> and the development link libqxnetsdk.so), the public headers,
# a pkg-config file and a CMake package for it, and the example host with its source. The static
# core, the tests and the fake device are build-tree only.
include(CMakePackageConfigHelpers)

set(QX_CMAKE_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/QxNetSdk)
set(QX_EXAMPLES_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/qxnetsdk/examples)

install(TARGETS qxnetsdk EXPORT QxNetSdkTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  FILES_MATCHING PATTERN "*.h")

install(EXPORT QxNetSdkTargets NAMESPACE QxNetSdk:: DESTINATION ${QX_CMAKE_PACKAGE_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/QxNetSdkConfig.cmake.in
  ${PROJECT_BINARY_DIR}/QxNetSdkConfig.cmake INSTALL_DESTINATION ${QX_CMAKE_PACKAGE_DIR})
# The soname changes with the major version, so only the same major version is compatible.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/QxNetSdkConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/QxNetSdkConfig.cmake ${PROJECT_BINARY_DIR}/QxNetSdkConfigVersion.cmake
  DESTINATION ${QX_CMAKE_PACKAGE_DIR})

# The pkg-config file names its directories relative to its own place when they lie below the
# prefix, so that it stays right after `cmake --install --prefix DIR` and in a moved tree.
set(QX_PC_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
if(IS_ABSOLUTE "${QX_PC_DIR}")
  set(QX_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
else()
  file(RELATIVE_PATH _qx_prefix_from_pc_dir /${QX_PC_DIR} /)
  string(REGEX REPLACE "/$" "" _qx_prefix_from_pc_dir "${_qx_prefix_from_pc_dir}")
  set(QX_PC_PREFIX "\${pcfiledir}/${_qx_prefix_from_pc_dir}")
endif()
foreach(kind LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${kind}}")
    set(QX_PC_${kind} "${CMAKE_INSTALL_${kind}}")
  else()
    set(QX_PC_${kind} "\${prefix}/${CMAKE_INSTALL_${kind}}")
  endif()
endforeach()
configure_file(${CMAKE_CURRENT_LIST_DIR}/qxnetsdk.pc.in ${PROJECT_BINARY_DIR}/qxnetsdk.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/qxnetsdk.pc DESTINATION ${QX_PC_DIR})

# The example host finds the library through a relative run path unless it lies in a directory the
# dynamic linker searches anyway.
if(NOT CMAKE_INSTALL_FULL_LIBDIR IN_LIST CMAKE_C_IMPLICIT_LINK_DIRECTORIES)
  file(RELATIVE_PATH _qx_lib_from_bin ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
  set_target_properties(qx_example_host PROPERTIES INSTALL_RPATH "\$ORIGIN/${_qx_lib_from_bin}")
endif()
install(TARGETS qx_example_host RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/examples/CMakeLists.txt ${PROJECT_SOURCE_DIR}/examples/example_host.c
  DESTINATION ${QX_EXAMPLES_DIR})
