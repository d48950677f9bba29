// Sanitizer defaults of the GUI test programs: the toolkit's libraries keep caches until exit,
// which the leak checker would report; everything else stays checked.
extern "C" const char* __asan_default_options()
{
    return "detect_leaks=0";
}
