#pragma once

#include <QString>
#include <optional>

namespace serial {

enum class Parity { None, Even, Odd, Mark, Space };
enum class StopBits { One, OneAndHalf, Two };

// Speed and framing of a line, written as "baud,parity,data bits,stop bits" ("9600,N,8,2").
struct LineSettings
{
    int baudRate = 9600;
    Parity parity = Parity::None;
    int dataBits = 8;
    StopBits stopBits = StopBits::One;

    friend bool operator==(const LineSettings&, const LineSettings&) = default;
};

// Reads a settings text: a positive baud rate, a parity letter N/E/O/M/S (either case), 5 to 8
// data bits and 1, 1.5 or 2 stop bits. Blanks around a field are allowed. Anything else gives
// nothing.
std::optional<LineSettings> parseSettings(const QString& text);

// The settings as text in the same form, parity letter upper case ("9600,N,8,2").
QString formatSettings(const LineSettings& settings);

} // namespace serial
