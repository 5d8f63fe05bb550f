#pragma once

// The game's own 3x4 matrices, vectors and quaternions. Z is up, Y forward.
// The helper functions over these types live beside them in this file.

struct S_Vector3 {
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

// (x, y, z, w), w last; the identity is (0, 0, 0, 1).
struct S_Quaternion {
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 1.0f;
};

// Three rows of four floats, stored row by row. Columns 0..2 are the rotation
// (or rotation and scale) R, column 3 (elements 3, 7, 11) the translation t.
// A point p becomes R*p + t. Column 0 is the object's X axis (right),
// column 1 its Y axis (forward), column 2 its Z axis (up).
struct S_Matrix34 {
    float m[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};

    float& operator()(int row, int col) { return m[row * 4 + col]; }
    float operator()(int row, int col) const { return m[row * 4 + col]; }
};
