#include "console/run.h"

int main() { return irga5::console::run(); }
