cmake_minimum_required(VERSION 3.25)
# The DLL's tables as a host's loader reads them: exactly the two entry points exported by their
# plain names, and nothing imported but system DLLs, so it loads from any folder by itself.
#   cmake -DOBJDUMP=... -DDLL=... -P CheckDll.cmake
execute_process(COMMAND ${OBJDUMP} -p ${DLL} OUTPUT_VARIABLE table RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "${OBJDUMP} cannot read ${DLL}")
endif()

string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table\n([^\n]+\n)+" exports "${table}")
string(REGEX MATCHALL "\\[ *[0-9]+\\] [^\n]+" exports "${exports}")
list(TRANSFORM exports REPLACE "^\\[ *[0-9]+\\] " "")
list(SORT exports)
if(NOT exports STREQUAL "VSTPluginMain;main")
    message(FATAL_ERROR "exports are '${exports}', not 'VSTPluginMain;main'")
endif()

string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${table}")
list(TRANSFORM imports REPLACE "^DLL Name: " "")
list(TRANSFORM imports TOLOWER)
set(system kernel32.dll msvcrt.dll user32.dll gdi32.dll)
foreach(name IN LISTS imports)
    if(NOT name IN_LIST system)
        message(FATAL_ERROR "imports ${name}, which a host's folder does not have")
    endif()
endforeach()
message(STATUS "exports: ${exports}; imports: ${imports}")
