// 5-6-5 channels to 8 bits by repeating their top bits, so 0 and the
// largest value land on 0 and 255.
#pragma once

inline int expand5(int v) { return v << 3 | v >> 2; }
inline int expand6(int v) { return v << 2 | v >> 4; }
