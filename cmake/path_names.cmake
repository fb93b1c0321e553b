# Targets built from files in a tree are named by their path, so two files of one name in different
# folders never clash: tests/platform/mysql/pool_test.cpp under tests/ gives "platform_mysql_pool_test"
# (the target) and "platform/mysql/pool_test" (the readable name, for ctest).
function(orvane_path_names source base target_var readable_var)
  file(RELATIVE_PATH relative ${base} ${source})
  string(REGEX REPLACE "\\.[^./]*$" "" readable ${relative})
  string(REPLACE "/" "_" target ${readable})
  set(${target_var} ${target} PARENT_SCOPE)
  set(${readable_var} ${readable} PARENT_SCOPE)
endfunction()
