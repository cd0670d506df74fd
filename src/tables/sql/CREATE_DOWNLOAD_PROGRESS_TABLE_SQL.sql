CREATE TABLE IF NOT EXISTS varndownloadProgress (id int PRIMARY KEY AUTOINCREMENT, queueId String NOT NULL, chunckObject String NOT NULL, lastDate String NOT NULL)
