// The networking benchmarks run in a network namespace of their own where one can be
// made, so that nothing they send can leave the machine; each says where it runs.
#pragma once

#include "networking/netmodule/network_namespace.h"

#include <cstdio>

inline void enter_own_network_namespace_if_possible()
{
    if (network_test::enter_new_network_namespace().empty() && network_test::bring_interface_up("lo"))
        std::printf("(in a network namespace of its own)\n");
    else
        std::printf("(on the machine's loopback: no network namespace could be made)\n");
}
