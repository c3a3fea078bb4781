// The headers the window tests' sources include most, compiled once for all
// of them (cmake/KeltraneTesting.cmake): those of every test program and the
// widgets most tests press and read. Qt's whole widgets header is left out
// on purpose: loading it costs each source more than it saves.
#pragma once
#include "test_pch.h"
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
