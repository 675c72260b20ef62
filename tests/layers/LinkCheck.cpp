// Linked with one layer's whole library and only what that layer declares it
// uses: the build fails if any of its code calls into a layer above it.
int main()
{
    return 0;
}
