// The country outlines of data/countries.txt as curve stores.
#pragma once

#include "Kestrum/SimplePath.h"

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace Kestrum::Testing {

// One store per shape, rings as closed figures, even-odd fill; empty when the
// file cannot be read.
inline std::vector<std::unique_ptr<SimplePath>> LoadCountries()
{
    std::vector<std::unique_ptr<SimplePath>> shapes;
    std::ifstream file(KESTRUM_TEST_DATA "/countries.txt");
    std::string line;
    while (std::getline(file, line)) {
        auto shape = std::make_unique<SimplePath>();
        std::istringstream rings(line);
        std::string ring;
        while (std::getline(rings, ring, '|')) {
            std::istringstream numbers(ring);
            double x, y;
            bool first = true;
            while (numbers >> x >> y) {
                if (first)
                    shape->MoveTo({x, y});
                else
                    shape->LineTo({x, y});
                first = false;
            }
            if (!first)
                shape->CloseFigure();
        }
        shapes.push_back(std::move(shape));
    }
    return shapes;
}

} // namespace Kestrum::Testing
