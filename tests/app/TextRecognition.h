#pragma once

#include <QImage>

#include <string>

// The line of text that OCR (tesseract) reads in an image, such as a grab of a panel's clock or of a label beside
// a tray icon, with its spaces trimmed; empty when it reads nothing. It reads what a person reads at a glance:
// crisp text in a panel's own font, not squeezed or faint text. Throws std::runtime_error when tesseract cannot be
// run.
std::string recognizedText(const QImage& image);
