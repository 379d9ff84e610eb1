#include <cstdio>

#include "app/Version.h"

int main(int argc, char** argv) {
  std::printf("Brenko Trail Desk %s\n", BTD_VERSION);
  return 0;
}
