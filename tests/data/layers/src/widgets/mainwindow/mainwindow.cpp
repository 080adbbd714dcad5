#include "mainwindow.h"
#include "ui_mainwindow.h"
#include "mainwindow.moc"
