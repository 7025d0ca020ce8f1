// Chrome sphere maps: each texel of the inscribed disc shows what a mirror ball reflects there.
#include <cmath>

#include "noise.h"
#include "textures.h"

namespace assetgen {

namespace {

// Rectangular light in direction space: centre azimuth/elevation and half sizes, in radians.
double Softbox(double az, double el, double caz, double cel, double haz, double hel, double soft)
{
    double da = std::remainder(az - caz, 2 * kPi);
    double a = std::max(std::fabs(da) - haz, 0.0), b = std::max(std::fabs(el - cel) - hel, 0.0);
    return std::exp(-(a * a + b * b) / (soft * soft));
}

// Thin lines of a floor grid seen at direction r below the horizon.
double FloorGrid(const Vec3& r, double height, double spacing)
{
    double t = height / -r.y;
    double gx = r.x * t / spacing, gz = r.z * t / spacing;
    double fx = std::fabs(gx - std::round(gx)), fz = std::fabs(gz - std::round(gz));
    double width = 0.03 + 0.002 * t / spacing;  // lines widen with distance to stay visible
    double line = std::max(SmoothStep(width, 0.0, fx), SmoothStep(width, 0.0, fz));
    return line * std::exp(-t / (spacing * 30));
}

Vec3 Studio(const Vec3& r)
{
    double az = std::atan2(r.x, r.z), el = std::asin(std::clamp(r.y, -1.0, 1.0));
    if (r.y >= 0) {
        Vec3 horizon{0.88, 0.90, 0.95}, zenith{0.30, 0.45, 0.78};
        Vec3 c = Mix(horizon, zenith, std::pow(r.y, 0.6));
        double lights = Softbox(az, el, 0.6, 0.75, 0.25, 0.12, 0.03) + Softbox(az, el, -1.9, 0.55, 0.35, 0.10, 0.03) +
                        Softbox(az, el, 2.8, 1.05, 0.6, 0.08, 0.04) + Softbox(az, el, -0.5, 0.35, 0.08, 0.2, 0.02);
        return c + Vec3{1.2, 1.2, 1.2} * lights;
    }
    double fade = std::exp(r.y * 12);  // haze towards the horizon
    Vec3 floor = Vec3{0.30, 0.30, 0.32} + Vec3{0.45, 0.47, 0.50} * FloorGrid(r, 1.0, 2.0);
    return Mix(floor, Vec3{0.55, 0.56, 0.60}, fade * 0.85);
}

Vec3 Sunset(const Vec3& r)
{
    double az = std::atan2(r.x, r.z), el = std::asin(std::clamp(r.y, -1.0, 1.0));
    if (r.y >= 0) {
        // The horizon burns orange towards the sun (to the viewer's right) and turns violet on
        // the far side; a mirror facing the viewer shows the violet part, behind the viewer.
        const double sunAz = 1.2;
        const double towardSun = 0.5 + 0.5 * std::cos(std::remainder(az - sunAz, 2 * kPi));
        const Vec3 horizonColour = Mix(Vec3{0.62, 0.34, 0.52}, Vec3{1.0, 0.62, 0.25}, towardSun * towardSun);
        Vec3 c = Mix(horizonColour, Vec3{0.55, 0.25, 0.45}, SmoothStep(0.0, 0.45, r.y));
        c = Mix(c, Vec3{0.12, 0.10, 0.35}, SmoothStep(0.35, 1.0, r.y));
        double sun = Softbox(az, el, sunAz, 0.12, 0.0, 0.0, 0.07);
        double glow = Softbox(az, el, sunAz, 0.08, 0.0, 0.0, 0.45);
        double clouds = TileFbm(az / kPi * 4 + 4, el * 14, 8, 4, 0.5, 901);
        double band = SmoothStep(0.55, 0.75, clouds) * SmoothStep(0.4, 0.1, r.y) * SmoothStep(0.0, 0.05, r.y);
        c = Mix(c, Vec3{0.45, 0.18, 0.22}, band * 0.7);
        return c + Vec3{1.6, 1.2, 0.7} * sun + Vec3{0.6, 0.3, 0.1} * glow;
    }
    // Dark sea with the sun's glitter path.
    double ripple = TileFbm(az / kPi * 16 + 16, r.y * 60, 32, 3, 0.5, 902);
    double path = Softbox(az, -el, 1.2, 0.09, 0.02, 0.2, 0.12) * SmoothStep(0.45, 0.8, ripple);
    Vec3 sea = Mix(Vec3{0.42, 0.24, 0.26}, Vec3{0.14, 0.12, 0.26}, SmoothStep(0.0, 0.5, -r.y));
    return sea + Vec3{1.2, 0.8, 0.4} * path;
}

Vec3 TechHall(const Vec3& r)
{
    double az = std::atan2(r.x, r.z), el = std::asin(std::clamp(r.y, -1.0, 1.0));
    if (r.y >= 0) {
        Vec3 c = Mix(Vec3{0.66, 0.80, 0.92}, Vec3{0.26, 0.38, 0.55}, SmoothStep(0.0, 0.8, r.y));
        // Rows of fluorescent tubes on the ceiling of a long hall.
        double t = 1.0 / std::max(r.y, 0.02);
        double rows = std::fabs(std::fmod(r.z * t / 3.0 + 1000.5, 1.0) - 0.5);
        double cols = std::fabs(std::fmod(r.x * t / 6.0 + 1000.5, 1.0) - 0.5);
        double tubes = SmoothStep(0.06, 0.0, rows) * SmoothStep(0.42, 0.36, cols) * std::exp(-t / 25);
        double windows = Softbox(az, el, 1.6, 0.25, 0.5, 0.15, 0.02) + Softbox(az, el, -1.6, 0.25, 0.5, 0.15, 0.02);
        return c + Vec3{1.0, 1.15, 1.25} * tubes + Vec3{0.6, 0.85, 1.0} * windows;
    }
    double fade = std::exp(r.y * 10);
    Vec3 floor = Vec3{0.26, 0.32, 0.40} + Vec3{0.3, 0.6, 0.75} * FloorGrid(r, 1.0, 1.5);
    return Mix(floor, Vec3{0.62, 0.76, 0.88}, fade * 0.8);
}

Vec3 Foundry(const Vec3& r)
{
    double az = std::atan2(r.x, r.z), el = std::asin(std::clamp(r.y, -1.0, 1.0));
    if (r.y >= 0) {
        Vec3 c = Mix(Vec3{0.75, 0.52, 0.30}, Vec3{0.30, 0.20, 0.14}, SmoothStep(0.0, 0.7, r.y));
        double lamps = 0;
        for (int k = 0; k < 6; ++k) lamps += Softbox(az, el, -kPi + k * kPi / 3 + 0.3, 0.45 + 0.1 * (k % 2), 0.0, 0.0, 0.07);
        double beams = SmoothStep(0.55, 0.62, TileFbm(az / kPi * 6 + 6, 0.5, 12, 1, 0.5, 903)) * SmoothStep(0.9, 0.2, r.y);
        return c + Vec3{1.6, 1.0, 0.45} * lamps + Vec3{0.12, 0.07, 0.03} * beams;
    }
    double fade = std::exp(r.y * 9);
    double glowPool = Softbox(az, el, 2.4, -0.25, 0.3, 0.05, 0.12);
    Vec3 floor = Vec3{0.28, 0.20, 0.14} + Vec3{0.4, 0.28, 0.15} * FloorGrid(r, 1.0, 2.5);
    return Mix(floor, Vec3{0.5, 0.32, 0.18}, fade * 0.8) + Vec3{1.0, 0.45, 0.1} * glowPool;
}

Vec3 Forest(const Vec3& r)
{
    double az = std::atan2(r.x, r.z);
    if (r.y >= 0) {
        Vec3 c = Mix(Vec3{0.80, 0.90, 0.82}, Vec3{0.25, 0.50, 0.65}, SmoothStep(0.0, 0.8, r.y));
        double treeLine = 0.08 + 0.10 * TileFbm(az / kPi * 8 + 8, 0.3, 16, 4, 0.55, 904);
        if (r.y < treeLine) c = Vec3{0.10, 0.22, 0.12};
        return c;
    }
    return Mix(Vec3{0.20, 0.26, 0.14}, Vec3{0.05, 0.08, 0.05}, SmoothStep(0.0, 0.6, -r.y));
}

Vec3 Night(const Vec3& r)
{
    double az = std::atan2(r.x, r.z), el = std::asin(std::clamp(r.y, -1.0, 1.0));
    if (r.y >= 0) {
        Vec3 c = Mix(Vec3{0.45, 0.15, 0.45}, Vec3{0.05, 0.03, 0.15}, SmoothStep(0.0, 0.6, r.y));
        double moon = Softbox(az, el, -0.7, 0.6, 0.0, 0.0, 0.05);
        return c + Vec3{1.2, 1.1, 1.3} * moon;
    }
    double lights = SmoothStep(0.8, 0.9, TileFbm(az / kPi * 32 + 32, r.y * 80, 64, 2, 0.5, 905)) * std::exp(r.y * 6);
    return Vec3{0.06, 0.04, 0.1} + Vec3{1.0, 0.7, 0.3} * lights;
}

Vec3 Lookup(Environment env, const Vec3& r)
{
    switch (env) {
    case Environment::Studio: return Studio(r);
    case Environment::Sunset: return Sunset(r);
    case Environment::TechHall: return TechHall(r);
    case Environment::Foundry: return Foundry(r);
    case Environment::Forest: return Forest(r);
    case Environment::Night: return Night(r);
    }
    return {};
}

// Soft clip of bright light, and a floor above pure black so no texel turns transparent.
Vec3 Tone(const Vec3& c)
{
    auto f = [](double v) { return 0.03 + 0.97 * (1 - std::exp(-v * 1.6)) / (1 - std::exp(-1.6)); };
    return {std::min(f(c.x), 1.0), std::min(f(c.y), 1.0), std::min(f(c.z), 1.0)};
}

}  // namespace

Image MakeSphereMap(Environment env, int size)
{
    Image img(size, size);
    const int ss = 3;  // supersampling per axis
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            Vec3 sum;
            for (int sy = 0; sy < ss; ++sy) {
                for (int sx = 0; sx < ss; ++sx) {
                    // Texture (u, v) back to the camera-space normal: u = 0.5 nx + 0.5, v = 0.5 - 0.5 ny.
                    double nx = ((x + (sx + 0.5) / ss) / size) * 2 - 1;
                    double ny = 1 - ((y + (sy + 0.5) / ss) / size) * 2;
                    double rr = nx * nx + ny * ny;
                    if (rr > 0.998) {  // outside the disc: continue the rim outwards
                        double k = std::sqrt(0.998 / rr);
                        nx *= k;
                        ny *= k;
                        rr = 0.998;
                    }
                    Vec3 n{nx, ny, -std::sqrt(1 - rr)};  // facing the viewer, who looks along +z
                    Vec3 d{0, 0, 1};
                    Vec3 reflected = d - n * (2 * Dot(d, n));
                    sum += Lookup(env, Normalize(reflected));
                }
            }
            img.At(x, y) = Tone(sum * (1.0 / (ss * ss)));
        }
    }
    return img;
}

}  // namespace assetgen
