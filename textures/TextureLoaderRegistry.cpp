// Placeholder until the loaders exist: the resource lookup calls this before every search.
void registerBuiltinTextureLoaders() {}
