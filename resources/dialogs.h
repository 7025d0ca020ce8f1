// Ids of the dialog templates and their controls.
#pragma once

inline constexpr int IDD_SETUP = 101;
inline constexpr int IDD_ABOUT = 102;

inline constexpr int IDC_RESOLUTION = 1001;
inline constexpr int IDC_FULLSCREEN = 1002;
inline constexpr int IDC_FSAA = 1004;
inline constexpr int IDC_STATIC = -1;
