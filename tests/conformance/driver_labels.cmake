# Run by ctest after the suite's tests are listed: the runs over the DB2, Oracle 7 and Adabas D
# drivers also carry the driver's own label, so that its label runs the whole suite over it.
foreach(test IN LISTS conformance_tests_TESTS)
  if(test MATCHES "/DB2$")
    set_tests_properties("${test}" PROPERTIES LABELS "conformance;db2")
  elseif(test MATCHES "/Oracle7$")
    set_tests_properties("${test}" PROPERTIES LABELS "conformance;oracle7")
  elseif(test MATCHES "/ADABAS$")
    set_tests_properties("${test}" PROPERTIES LABELS "conformance;adabas")
  endif()
endforeach()
