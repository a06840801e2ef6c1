/* A tiny Windows console program: the image an installer's payload is
   appended to in the signing test. */
#include <stdio.h>

int main(void) {
  puts("VelmorPay test stub");
  return 0;
}
