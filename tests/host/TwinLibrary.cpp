// Two small libraries of one file name, Twin.so, in two folders: the one built with TWIN_FAR defines
// FarFunction; the other defines NearFunction and needs the first, whose function it calls.

extern "C" {

__attribute__((visibility("default"))) int FarFunction();

#if !defined(TWIN_FAR)
__attribute__((visibility("default"))) int NearFunction()
{
    return FarFunction() + 1;
}
#else
int FarFunction()
{
    return 1;
}
#endif
}
