# Run by ctest after the suite's tests are listed: the DB2 driver's runs also carry the label
# db2, so that its label runs the whole suite over it.
foreach(test IN LISTS conformance_tests_TESTS)
  if(test MATCHES "/DB2$")
    set_tests_properties("${test}" PROPERTIES LABELS "conformance;db2")
  endif()
endforeach()
