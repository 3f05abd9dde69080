#pragma once

#include <cstdint>
#include <istream>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmora::swf {

// A movie described as text, one statement a line, for card makers written in other languages
// (tools/cardmaker): they say what the movie shows, this writer makes its bytes. Numbers are
// decimal; coordinates are pixels; colours R G B A from 0 to 255.
//
//   movie WIDTH HEIGHT FPS R G B       first: the stage and its background
//   shape ID                           a DefineShape3 under ID (the next free id), made of
//   layer                                layers (one is open from the start) of
//   path FILL LINE HOLE X Y SEG...       outlines from X Y: SEG is L X Y or Q CX CY X Y;
//                                        FILL is -, solid R G B A,
//                                        linear X0 Y0 X1 Y1 N STOP... or radial X Y RADIUS N
//                                        STOP... with STOP = POSITION R G B A;
//                                        LINE is - or WIDTH R G B A; HOLE is 0 or 1
//   end                                  the shape is complete
//   sound ID RATE SAMPLE...            a mono 16-bit sound, stored as ADPCM
//   start ID                           the sound starts with this frame
//   object DEPTH ID A B C D TX TY [MR MG MB MA AR AG AB AA]
//                                      the depth shows character ID in this frame, through
//                                      the matrix and the colour transform (multipliers,
//                                      then additions)
//   action HEX                         a DoAction tag in this frame: ActionScript 2 bytecode
//                                      (test movies of the player's lockdown)
//   abc CLASS HEX                      a DoABC tag in this frame: ActionScript 3 bytecode
//                                      defining CLASS, which the movie's root is made as; the
//                                      movie is then an ActionScript 3 one, without actions
//   loop FRAME                         this frame ends by going on from FRAME (0 the first)
//   frame                              the frame is complete: the depths its objects name
//                                      show them, every other depth is empty
//
// Empty lines and lines starting with # are skipped.
class ScriptError : public std::runtime_error {
  public:
    ScriptError(size_t line, const std::string& what)
        : std::runtime_error("line " + std::to_string(line) + ": " + what), m_line(line) {}
    size_t line() const { return m_line; }

  private:
    size_t m_line;
};

// The movie's bytes (CWS). Throws ScriptError at the first line it cannot take.
std::vector<uint8_t> AssembleMovie(std::istream& script);

}  // namespace velmora::swf
