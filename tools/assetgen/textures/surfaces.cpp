// Seamless surface textures: every pattern repeats exactly at the picture's edges.
#include <cmath>

#include "noise.h"
#include "rng.h"
#include "textures.h"

namespace assetgen {

namespace {

// Fine per-texel grain in [-1, 1]; periodic because it is indexed by the texel.
double Grain(int x, int y, uint32_t seed) { return HashUnit(x, y, seed) * 2 - 1; }

// Shortest wrapped difference on a ring of `size`.
double WrapDelta(double a, double b, double size)
{
    // fmod keeps the sign of a - b, so d starts strictly between -size and size and needs at most
    // one of the two corrections. With a = 255.5, b = 2 and size = 256, d goes from 253.5 to -2.5:
    // the texel lies just left of the point, across the picture's edge.
    double d = std::fmod(a - b, size);
    if (d > size / 2) d -= size;
    if (d < -size / 2) d += size;
    return d;
}

// A rivet: a small dome with a highlight to the upper left and a shadow below right.
void AddRivet(Image& img, double cx, double cy, double radius, double strength)
{
    const int size = img.Width();
    // The margin must cover the dark ring, which ends 1.8 texels outside the dome, and the
    // truncation of the centre below. A radius of 3 gives r = 5.
    int r = int(std::ceil(radius + 2));
    for (int y = int(cy) - r; y <= int(cy) + r; ++y) {
        for (int x = int(cx) - r; x <= int(cx) + r; ++x) {
            double dx = WrapDelta(x + 0.5, cx, size), dy = WrapDelta(y + 0.5, cy, img.Height());
            double d = std::sqrt(dx * dx + dy * dy);
            // C++ gives a negative remainder for a negative x, hence the added size and second
            // remainder: x = -3 becomes -3, then 253. A rivet near an edge so continues on the
            // opposite side.
            Vec3& t = img.At(((x % size) + size) % size, ((y % img.Height()) + img.Height()) % img.Height());
            if (d < radius) {
                double nz = std::sqrt(1 - (d / radius) * (d / radius));
                // dx and dy are negative towards the upper left, which makes lit largest there. It
                // can fall below zero at the lower right, so the highlight clamps it before
                // raising it to the sixth power. At the centre lit is 0.35 and the highlight is
                // about 0.001; on the upper-left rim lit is about 0.78 and the highlight about
                // 0.13.
                double lit = (-dx - dy) / radius * 0.55 + nz * 0.35;
                double shine = std::pow(std::max(0.0, lit), 6) * 0.6;
                t = t * (0.75 + 0.35 * lit * strength) + Vec3{shine, shine, shine};
            } else if (d < radius + 1.8) {
                // Dark ring where the dome meets the plate, heavier on the shadow side.
                double k = 1 - (d - radius) / 1.8;
                double side = (dx + dy) > 0 ? 0.45 : 0.2;
                t = t * (1 - side * k * strength);
            }
        }
    }
}

}  // namespace

Image MakeConcrete()
{
    const int n = 256;
    Image img(n, n);
    Rng rng(1101);
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            double u = double(x) / n, v = double(y) / n;
            // In these three calls the scale equals the period argument (4, 2 and 32), so the
            // noise arrives at the far edge where it began. Change the two together. The 0.3
            // offset only shifts the stains.
            double broad = TileFbm(u * 4, v * 4, 4, 5, 0.55, 11);
            double stain = TileFbm(u * 2 + 0.3, v * 2, 2, 3, 0.5, 12);
            double fine = TileFbm(u * 32, v * 32, 32, 2, 0.5, 13);
            double g = 0.50 + (broad - 0.5) * 0.22 + (fine - 0.5) * 0.10 + Grain(x, y, 14) * 0.035;
            // Only stain values above 0.55 darken the surface, which leaves separate patches
            // rather than an overall tint: 0.75 takes off 0.07.
            g -= std::max(0.0, stain - 0.55) * 0.35;
            img.At(x, y) = Vec3{g * 1.02, g * 1.0, g * 0.95};
        }
    }
    // Air pockets: small dark pits with a lighter lip on the lit side.
    for (int i = 0; i < 260; ++i) {
        // All pits draw from one generator in a fixed order, x, y, then radius, so an extra draw
        // here would move every later pit.
        double cx = rng.Uniform(0, n), cy = rng.Uniform(0, n);
        double r = rng.Uniform(0.6, 2.2);
        int ir = int(r) + 2;
        for (int y = int(cy) - ir; y <= int(cy) + ir; ++y) {
            for (int x = int(cx) - ir; x <= int(cx) + ir; ++x) {
                double dx = WrapDelta(x + 0.5, cx, n), dy = WrapDelta(y + 0.5, cy, n);
                double d = std::sqrt(dx * dx + dy * dy);
                // Adding n once is enough, since a pit reaches at most 4 texels beyond its centre
                // texel.
                Vec3& t = img.At((x + n) % n, (y + n) % n);
                // The pit is darkest in the middle, at 0.55, and rises to 0.8 at its rim. The
                // bright lip is at the lower right, the side that AddRivet shades, because a
                // hollow catches light from the upper left on its far wall.
                if (d < r)
                    t = t * (0.55 + 0.25 * d / r);
                else if (d < r + 1 && dx + dy > 0)
                    t = t * 1.08;
            }
        }
    }
    return img;
}

Image MakeTechPanels()
{
    const int n = 256, cells = 4, cell = n / cells;
    Image img(n, n);
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            int cx = x / cell, cy = y / cell;
            int lx = x % cell, ly = y % cell;
            // The hash depends only on the cell, so all 64 x 64 texels of a panel agree on its
            // kind. The last branch below takes whatever is not 0, 1 or 2.
            int kind = int(HashUnit(cx, cy, 201) * 4);
            double edge = std::min({lx, ly, cell - 1 - lx, cell - 1 - ly});
            Vec3 base{0.05, 0.07, 0.10};
            base = base * (0.85 + 0.3 * TileNoise(x / 8.0, y / 8.0, n / 8, 202));
            Vec3 c = base;
            if (edge < 1.5) {
                c = Vec3{0.015, 0.02, 0.03};  // groove between panels
            } else if (edge < 3.5) {
                // Here edge is 2 or 3, so lx < 4 or ly < 4 picks out the left and top sides. Where
                // a lit side meets a dark one at a corner, the lit side wins.
                bool lit = lx < 4 || ly < 4;  // bevel, lit from the upper left
                c = lit ? Vec3{0.16, 0.19, 0.24} : Vec3{0.03, 0.035, 0.05};
            } else {
                double fx = (lx + 0.5) / cell, fy = (ly + 0.5) / cell;
                Vec3 glow{0, 0, 0};
                if (kind == 0) {
                    // Two horizontal light tubes.
                    for (double row : {0.33, 0.67}) {
                        double d = std::fabs(fy - row) * cell;
                        if (fx > 0.14 && fx < 0.86) glow += Vec3{0.35, 0.85, 1.0} * std::exp(-d * d / 5.0);
                    }
                } else if (kind == 1) {
                    // A square light window with a soft halo.
                    double d = std::max(std::fabs(fx - 0.5), std::fabs(fy - 0.5));
                    // The larger of the two axis distances gives a square outline, about 28 texels
                    // wide. Outside it the halo fades by a factor of e roughly every 2 texels.
                    glow += d < 0.22 ? Vec3{0.75, 0.9, 1.0} : Vec3{0.2, 0.45, 0.7} * std::exp(-(d - 0.22) * 30);
                } else if (kind == 2) {
                    // A row of status lights over vent slits.
                    for (int k = 0; k < 5; ++k) {
                        double dx = (fx - (0.2 + 0.15 * k)) * cell, dy = (fy - 0.22) * cell;
                        Vec3 led = k == 3 ? Vec3{1.0, 0.35, 0.2} : Vec3{0.3, 1.0, 0.55};
                        glow += led * std::exp(-(dx * dx + dy * dy) / 3.0);
                    }
                    // Two rows in every six are darkened. This changes the panel colour before the
                    // glow is added, so the slits do not dim the lights.
                    if (fy > 0.42 && fy < 0.85 && fx > 0.15 && fx < 0.85 && int(ly) % 6 < 2) c = c * 0.35;
                } else {
                    // A vertical strip light.
                    double d = std::fabs(fx - 0.5) * cell;
                    if (fy > 0.12 && fy < 0.88) glow += Vec3{0.55, 0.75, 1.0} * std::exp(-d * d / 6.0);
                }
                c = c + glow;
            }
            img.At(x, y) = c;
        }
    }
    return img;
}

Image MakeBrushedMetal()
{
    const int n = 256;
    Image img(n, n);
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            double u = double(x) / n, v = double(y) / n;
            // Streaks: noise stretched far along x.
            double streak = TileFbm(u * 2, v * 96, 2, 3, 0.6, 301);
            double cloud = TileFbm(u * 3, v * 3, 3, 3, 0.5, 302);
            double g = 0.62 + (streak - 0.5) * 0.30 + (cloud - 0.5) * 0.12 + Grain(x, y, 303) * 0.03;
            // The channels must stay equal: the table in main.cpp marks this texture as grey when
            // it is written.
            img.At(x, y) = Vec3{g, g, g};
        }
    }
    return img;
}

Image MakeMetalPlates()
{
    const int n = 256, plates = 2, plate = n / plates;
    Image img(n, n);
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            int px = x / plate, py = y / plate;
            int lx = x % plate, ly = y % plate;
            double u = double(x) / n, v = double(y) / n;
            double tint = HashUnit(px, py, 401);
            // Grain direction alternates like a chessboard. The number of plates per side must be
            // even for this to continue across the picture's edges.
            bool alongX = (px + py) % 2 == 0;
            double streak = alongX ? TileFbm(u * 2, v * 64, 2, 3, 0.6, 402) : TileFbm(u * 64, v * 2, 64, 3, 0.6, 402);
            double grime = TileFbm(u * 4, v * 4, 4, 4, 0.55, 403);
            double g = 0.50 + (tint - 0.5) * 0.10 + (streak - 0.5) * 0.16 - std::max(0.0, grime - 0.6) * 0.4;
            Vec3 c{g * 0.97, g * 1.0, g * 1.04};
            double edge = std::min({lx, ly, plate - 1 - lx, plate - 1 - ly});
            if (edge < 1.0)
                c = c * 0.25;  // seam
            else if (edge < 3.0)
                c = c * (lx < 3 || ly < 3 ? 1.25 : 0.7);  // bevelled plate edge
            img.At(x, y) = c;
        }
    }
    // Rivets along every plate edge.
    for (int py = 0; py < plates; ++py) {
        // AddRivet shades what is already in the picture, so this has to follow the loop above,
        // which overwrites every texel.
        for (int px = 0; px < plates; ++px) {
            double x0 = px * plate, y0 = py * plate;
            for (int k = 0; k < 8; ++k) {
                // t runs from 10 to 118 on a 128-texel plate, the same distance from both ends.
                double t = 10 + k * (plate - 20) / 7.0;
                AddRivet(img, x0 + t, y0 + 8, 3.0, 1.0);
                AddRivet(img, x0 + t, y0 + plate - 8, 3.0, 1.0);
                // The side columns leave out the first and last positions, because the rows
                // already put a rivet at each corner and the two would overlap.
                if (k > 0 && k < 7) {
                    AddRivet(img, x0 + 8, y0 + t, 3.0, 1.0);
                    AddRivet(img, x0 + plate - 8, y0 + t, 3.0, 1.0);
                }
            }
        }
    }
    return img;
}

Image MakeTreadPlate()
{
    const int n = 256, cell = 32;
    Image img(n, n);
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            double u = double(x) / n, v = double(y) / n;
            double wear = TileFbm(u * 4, v * 4, 4, 4, 0.55, 501);
            double brush = TileFbm(u * 3, v * 80, 3, 2, 0.6, 502);
            double g = 0.46 + (wear - 0.5) * 0.18 + (brush - 0.5) * 0.10 + Grain(x, y, 503) * 0.03;
            Vec3 c{g, g * 1.01, g * 1.03};
            // Raised lozenges, alternating in direction from cell to cell.
            int cx = x / cell, cy = y / cell;
            double lx = (x % cell + 0.5) / cell - 0.5, ly = (y % cell + 0.5) / cell - 0.5;
            double ang = ((cx + cy) % 2 == 0 ? 1 : -1) * kPi / 4;
            // Rotates the position into the lozenge's own axes, a along its length and b across
            // it. Even with its outer ring the shape stays inside its cell, so neighbouring cells
            // need no test.
            double a = lx * std::cos(ang) + ly * std::sin(ang), b = -lx * std::sin(ang) + ly * std::cos(ang);
            double da = std::fabs(a) / 0.38, db = std::fabs(b) / 0.12;
            double d = da * da + db * db;
            if (d < 1) {
                // Slope of the lozenge's cushion for the lighting.
                double h = std::sqrt(1 - d);
                // h falls to zero at the rim, so its lower limit of 0.15 keeps the division from
                // blowing up there.
                double sa = -a / 0.38 / std::max(h, 0.15), sb = -b / 0.12 / std::max(h, 0.15) * 0.5;
                double sx = sa * std::cos(ang) - sb * std::sin(ang), sy = sa * std::sin(ang) + sb * std::cos(ang);
                // The clamp keeps the brightness factor between 0.64 and 1.6, however steep the
                // slope.
                c = c * (1.12 + 0.6 * std::clamp(-(sx + sy) * 0.4, -0.8, 0.8));
            } else if (d < 1.45) {
                double dx = lx, dy = ly;
                c = c * (dx + dy > 0 ? 0.72 : 1.0);
            }
            img.At(x, y) = c;
        }
    }
    return img;
}

Image MakeColumnMetal()
{
    const int n = 256;
    Image img(n, n);
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            double u = double(x) / n, v = double(y) / n;
            double brush = TileFbm(u * 96, v * 2, 96, 3, 0.6, 701);
            double cloud = TileFbm(u * 4, v * 4, 4, 3, 0.5, 702);
            double g = 0.55 + (brush - 0.5) * 0.22 + (cloud - 0.5) * 0.10 + Grain(x, y, 703) * 0.025;
            Vec3 c{g * 1.03, g * 1.0, g * 0.94};
            // Eight vertical flutes.
            double f = std::fmod(u * 8, 1.0);
            // Each flute is 32 texels wide and peaks at 1.12 in the middle. The extra 0.35 falls
            // on its first two texels and its last one, drawing a dark line between flutes.
            c = c * (0.82 + 0.3 * std::sin(f * kPi) - (f < 0.04 || f > 0.96 ? 0.35 : 0.0));
            // Dark bands with rivets at the top and bottom: the joints between stacked segments.
            bool band = y < 22 || y >= n - 22;
            if (band) {
                // Each band has a bright top edge 3 texels high and a dark bottom edge of 2. The
                // band colour replaces c, so the flutes stop at the joint.
                double bandLight = y < 22 ? (y < 3 ? 1.3 : (y > 19 ? 0.5 : 0.85)) : (y < n - 19 ? 1.25 : (y > n - 3 ? 0.5 : 0.85));
                c = Vec3{0.36, 0.35, 0.33} * (bandLight + (brush - 0.5) * 0.2);
            }
            img.At(x, y) = c;
        }
    }
    for (int k = 0; k < 16; ++k) {
        // Rivets sit 16 texels apart starting at 8, two to a flute, and at mid-height of the
        // 22-texel bands, where their dark rings clear both band edges.
        AddRivet(img, (k + 0.5) * n / 16.0, 11, 3.4, 1.0);
        AddRivet(img, (k + 0.5) * n / 16.0, n - 11, 3.4, 1.0);
    }
    return img;
}

Image MakeWarningPlate()
{
    const int w = 256, h = 64, period = 32;
    Image img(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            double u = double(x) / w, v = double(y) / h;
            // 45-degree stripes, anti-aliased over one texel; dark stripes are not pure black, so
            // the plate stays opaque under the colour key.
            double s = std::fmod(x + y + 0.5, double(period)) / period;
            // x + y is constant along a stripe, and the 32-texel period divides both 256 and 64,
            // so stripes join at all edges. The half-texel offset puts boundary texels mid-ramp: x
            // + y = 0 and 16 are half yellow, 1 to 15 fully yellow, 17 to 31 dark.
            double yellowness = SmoothStep(0.0, 1.0 / period, s) * (1 - SmoothStep(0.5, 0.5 + 1.0 / period, s));
            double wear = TileFbm(u * 8, v * 2, 8, 4, 0.55, 801);
            Vec3 yellow = Vec3{0.96, 0.74, 0.06} * (0.88 + 0.2 * wear);
            Vec3 dark = Vec3{0.13, 0.12, 0.10} * (0.9 + 0.3 * wear);
            Vec3 c = Mix(dark, yellow, yellowness);
            // Wear above 0.68 dulls both stripe colours alike: 0.78 costs 9 percent.
            c = c * (1 - std::max(0.0, wear - 0.68) * 0.9) + Vec3{1, 1, 1} * (Grain(x, y, 802) * 0.02);
            // Rim: a bevel along the top and bottom.
            if (y < 2) c = c * 1.2;
            if (y >= h - 2) c = c * 0.6;
            img.At(x, y) = c;
        }
    }
    return img;
}

Image MakeParticle()
{
    const int n = 64;
    Image img(n, n);
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            double dx = (x + 0.5) / n * 2 - 1, dy = (y + 0.5) / n * 2 - 1;
            double r = std::sqrt(dx * dx + dy * dy);
            // In the corners r exceeds 1, and pow of a negative base with exponent 1.7 would give
            // NaN, hence the clamp.
            double halo = std::pow(std::max(0.0, 1 - r), 1.7);
            double core = std::exp(-r * r * 14);
            // Halo and core add up to about 1.3 at the centre, so the limit leaves a white spot
            // some 4 texels in radius. At r = 0.97 the sum is only about 0.002, so the cut to zero
            // does not show, and it makes the whole outer border black.
            double g = r >= 0.97 ? 0.0 : std::min(1.0, 0.85 * halo + 0.45 * core);
            img.At(x, y) = Vec3{g, g, g};
        }
    }
    return img;
}

}  // namespace assetgen
