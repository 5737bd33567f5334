// The fake script runner of the OmniFocus tests, shared with the board view's tests.
#include "omnifocus/OmniFocusTestSupport.cpp"
