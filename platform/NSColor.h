#pragma once

// A colour in the sRGB colour space, components in 0...1, kept exactly as given.
struct NSColor {
    double redComponent = 0;
    double greenComponent = 0;
    double blueComponent = 0;
    double alphaComponent = 1;

    static constexpr NSColor colorWithSRGBRed(double red, double green, double blue, double alpha)
    {
        return NSColor{red, green, blue, alpha};
    }

    friend bool operator==(const NSColor&, const NSColor&) = default;
};
