// A statistics facility and a standard output that a test sets up and reads.
#pragma once

#include <string>
#include <vector>

#include "platform/netio.h"

struct FakePlatform {
    IOCountersResult answer;          // what the next query returns
    int queries = 0;                  // queries made
    bool pernicAsked = false;         // pernic of the last query
    std::vector<std::string> writes;  // every write to standard output, in order
};

// The one fake the linked program talks to, reset to empty.
FakePlatform& resetFakePlatform();
