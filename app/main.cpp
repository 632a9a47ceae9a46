/*
 * Starts the program with Form1 as its main window.
 */
#include "Application.h"
#include "Unit1.h"

int main(int argc, char** argv)
{
    return RunProgram(argc, argv, [](TApplication& app) { app.CreateForm(Form1); });
}
