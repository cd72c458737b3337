// nettally: one report of every network interface's traffic counters, one
// JSON line per interface, or one failure message. Exit status 0 either way.
#include "nettally/record_line.h"
#include "platform/netio.h"
#include "platform/output.h"

void getNetInfo()
{
    const auto [netIOs, err] = IOCountersWithContext(Context{}, true);
    if (err) {
        // The error's text is inserted as it stands: no line end follows it.
        writeOutput("get net io counters failed, err:" + err->text);
        return;
    }
    for (const IOCountersStat& netIO : netIOs)
        writeRecordLine(netIO);
}

int main()
{
    getNetInfo();
}
