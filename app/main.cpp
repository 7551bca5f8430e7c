#include "app.h"

int main() {
    return RunProgram();
}
