// Command-line options of korvel_demo.
#pragma once

#include <cstdint>
#include <glm/glm.hpp>
#include <optional>
#include <string>

namespace demo {

struct options {
    int columns = 8;
    uint64_t seed = 1;
    glm::vec3 eye{};
    glm::vec3 target{};
    float fov_y_degrees = 60;
    float far_distance = 0;
    int width = 1280, height = 720;
    int top_size = 720;
    std::string out = "demo.png";
    std::string top_out = "demo-top.png";
    std::string obj;  // empty: no export
    bool obj_visible_only = false;
    std::string library;  // empty: the one built beside the executable
};

// Parses argv. Returns the options, or the process exit code when the run
// should end here: 0 after --help, non-zero after a message on stderr.
struct parse_outcome {
    std::optional<options> parsed;
    int exit_code = 0;
};
parse_outcome parse_options(int argc, char** argv);

}  // namespace demo
