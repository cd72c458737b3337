// Windows: the counters come from the IP helper library, loaded from the
// system directory only, never through the import table or the search path.
#include "platform/netio.h"

#include "platform/windows/error_text.h"
#include "platform/windows/ip_helper_counters.h"

namespace {

template <typename Function>
Function procedure(HMODULE library, const char* name)
{
    // Through void (*)(), the generic function pointer, to the real type.
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(library, name)));
}

} // namespace

IOCountersResult IOCountersWithContext(Context, bool pernic)
{
    if (!pernic) return {{}, Error{"only per-interface counters are provided"}};

    const HMODULE library = LoadLibraryExW(L"iphlpapi.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!library) return {{}, Error{"load iphlpapi.dll: " + systemErrorText(GetLastError())}};

    IpHelper ipHelper;
    ipHelper.getAdaptersAddresses = procedure<decltype(ipHelper.getAdaptersAddresses)>(library, "GetAdaptersAddresses");
    ipHelper.getIfEntry = procedure<decltype(ipHelper.getIfEntry)>(library, "GetIfEntry");
    if (!ipHelper.getAdaptersAddresses || !ipHelper.getIfEntry)
        return {{}, Error{"iphlpapi.dll: " + systemErrorText(GetLastError())}};
    return countersFromIpHelper(ipHelper);
}
