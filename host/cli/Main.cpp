#include "CommandLine.h"

#include <iostream>

int main(int argc, char** argv)
{
    return brimlow::cli::RunCommandLine(argc, argv, std::cout, std::cerr);
}
