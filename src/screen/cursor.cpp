/*
 * Works on the cursor held in the PC's video, and keeps the shape it had before hiding in the
 * panel for cursor_show.
 */
#include "screen/cursor.h"

#include "pc/video.h"

namespace zok {

void cursor_hide(Panel& p) {
  Video& video = p.pc.video();
  CursorShape shape = video.cursor_shape();
  // A second hide must not remember the hidden shape, or cursor_show would restore an invisible
  // cursor.
  if (shape.hidden()) return;
  p.remembered_shape = shape;
  video.set_cursor_shape({0x30, 0});
}

void cursor_show(Panel& p) {
  Video& video = p.pc.video();
  if (!video.cursor_shape().hidden()) return;
  video.set_cursor_shape(p.remembered_shape.value_or(CursorShape{6, 7}));
}

void cursor_get(Panel& p, int& row, int& col) {
  row = p.pc.video().cursor_row();
  col = p.pc.video().cursor_col();
}

void cursor_set(Panel& p, int row, int col) { p.pc.video().set_cursor(row, col); }

}  // namespace zok
