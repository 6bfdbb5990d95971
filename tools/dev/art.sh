# ./dev.sh art: the skin pictures and icons drawn again (animation/img,
# *.ico), and the review sheets in out/art/, by the host's art generator.
cmd_art() {
  configure "$host_build" "$root/tools/artgen"
  cmake --build "$host_build" -j"$(nproc)" --target artgen
  "$host_build/artgen" "$root"
}
