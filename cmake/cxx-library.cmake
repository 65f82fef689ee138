# CXX_STANDARD_LIBRARY: the C++ standard library the programs link, read off the
# compiler: libstdc++ (GCC's), libc++ (LLVM's) or unknown. The tests need it: a number
# read through libstdc++ takes the same memory however many digits it has, where libc++
# keeps every digit until the number ends.
include(CheckCXXSourceCompiles)

foreach(library IN ITEMS libstdc++:__GLIBCXX__ libc++:_LIBCPP_VERSION)
    string(REPLACE ":" ";" library "${library}")
    list(GET library 0 name)
    list(GET library 1 macro)
    string(MAKE_C_IDENTIFIER "USES_${name}" result)
    check_cxx_source_compiles("#include <ciso646>
#ifndef ${macro}
#error not ${name}
#endif
int main() { return 0; }" ${result})
    if(${result})
        set(CXX_STANDARD_LIBRARY ${name} CACHE INTERNAL "The C++ standard library the programs link")
        break()
    endif()
endforeach()
if(NOT CXX_STANDARD_LIBRARY)
    set(CXX_STANDARD_LIBRARY unknown CACHE INTERNAL "The C++ standard library the programs link")
endif()
message(STATUS "C++ standard library: ${CXX_STANDARD_LIBRARY}")
