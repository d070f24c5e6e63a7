// The program each layer's library is linked into, whole, by the layer
// check: it needs nothing from the library, so the link pulls in every object
// and any reference the layers below cannot satisfy is an error.
int main() { return 0; }
