// The example product's version, shared by its code and its version resource.
#pragma once
#define HELLO_VERSION "1.0.0"
#define HELLO_VERSION_COMMAS 1, 0, 0, 0
