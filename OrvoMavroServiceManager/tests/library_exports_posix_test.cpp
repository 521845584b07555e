// The built library loads the way a host loads it and exports what a host
// calls, and nothing of its internals.
#include <dlfcn.h>

#include <gtest/gtest.h>

namespace {

struct LibraryHandle {
    void* handle = nullptr;
    // RTLD_NOW resolves all undefined functions during the load, so a missing one fails here and
    // not at some later call. RTLD_LOCAL keeps the library's symbols out of the global scope; the
    // tests reach them through this handle.
    explicit LibraryHandle(const char* file) : handle(dlopen(file, RTLD_NOW | RTLD_LOCAL)) {}
    ~LibraryHandle()
    {
        // After a failed load the ASSERT in a test returns through this destructor with a null
        // handle.
        if (handle != nullptr) {
            dlclose(handle);
        }
    }
};

TEST(LibraryExports, StringUtilsFunctionsAreExported)
{
    LibraryHandle library(ORVO_MAVRO_LIBRARY_FILE);
    ASSERT_NE(library.handle, nullptr) << dlerror();
    // dlsym needs the mangled spelling, which includes the parameter types. Changing a parameter
    // type therefore breaks the lookup even when the function keeps its name.
    const char* symbols[] = {
        "_ZN18ORVO_MAVRO_SVC_MGR11StringUtils15CollectResponseEPKDs",
        "_ZN18ORVO_MAVRO_SVC_MGR11StringUtils25array_to_delimited_stringB5cxx11EPhm",
        "_ZN18ORVO_MAVRO_SVC_MGR11StringUtils21convert_to_upper_caseEPNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE",
        "_ZN18ORVO_MAVRO_SVC_MGR11StringUtils6cpyStrENSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE",
        "_ZN18ORVO_MAVRO_SVC_MGR11StringUtilsaSERKS0_",
        "_ZN18ORVO_MAVRO_SVC_MGR11StringUtilsaSEOS0_",
        "_ZN18ORVO_MAVRO_SVC_MGR11StringUtils7cpyWStrENSt7__cxx1112basic_stringIDsSt11char_traitsIDsESaIDsEEE",
        "_ZN18ORVO_MAVRO_SVC_MGR11StringUtils9toSStringENSt7__cxx1112basic_stringIDsSt11char_traitsIDsESaIDsEEE",
        "_ZN18ORVO_MAVRO_SVC_MGR11StringUtils9toWStringENSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE",
    };
    for (const char* symbol : symbols) {
        EXPECT_NE(dlsym(library.handle, symbol), nullptr) << symbol;
    }
}

TEST(LibraryExports, InternalsStayHidden)
{
    LibraryHandle library(ORVO_MAVRO_LIBRARY_FILE);
    ASSERT_NE(library.handle, nullptr) << dlerror();
    // Null is also the answer for a name that exists nowhere, so these spellings have to follow
    // the functions' real signatures.
    EXPECT_EQ(dlsym(library.handle, "_ZN18ORVO_MAVRO_SVC_MGR13GetLogContextEv"), nullptr);
    EXPECT_EQ(dlsym(library.handle, "_ZN18ORVO_MAVRO_SVC_MGR9TimeTextEv"), nullptr);
}

}  // namespace
