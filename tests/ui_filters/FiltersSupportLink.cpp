// The board fixtures of the core tests, shared with the filter sidebar's tests.
#include "board/BoardTestSupport.cpp"
