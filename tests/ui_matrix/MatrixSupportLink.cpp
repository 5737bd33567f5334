// The board fixtures of the core tests, shared with the matrix screen's tests.
#include "board/BoardTestSupport.cpp"
