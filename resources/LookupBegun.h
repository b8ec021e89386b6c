#pragma once

// Whether any loadResource has begun in this process. The lookup only records it: the texture
// registry, which sits above this layer, asks before each of its calls, so that the built-in
// loaders hold their extensions from the first lookup on without the lookup calling upward.
bool resourceLookupHasBegun();
