/*
 * Replaces the statistics query and output with one static FakePlatform that tests reset and
 * inspect.
 */
#include "tests/nettally/fake_platform.h"

#include "platform/output.h"

namespace {
FakePlatform fake;
}

FakePlatform& resetFakePlatform()
{
    fake = FakePlatform{};
    return fake;
}

IOCountersResult IOCountersWithContext(Context, bool pernic)
{
    ++fake.queries;
    fake.pernicAsked = pernic;
    return fake.answer;
}

void writeOutput(std::string_view bytes)
{
    fake.writes.emplace_back(bytes);
}
